#include "BrontelApp.h"
#include "CommandLine.h"

int main(int argc, char** argv)
{
    // Help, the version and a refused option are answered before a display is needed.
    if (const auto status = CommandLine::answer(argc, argv)) {
        return *status;
    }
    BrontelApp app(argc, argv);
    return app.exec();
}
