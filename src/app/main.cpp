#include "BrontelApp.h"
#include "CommandLine.h"
#include "LaunchTrace.h"

int main(int argc, char** argv)
{
    LaunchTrace::mark("main");
    // Help, the version and a refused option are answered before a display is needed.
    if (const auto status = CommandLine::answer(argc, argv)) {
        return *status;
    }
    BrontelApp app(argc, argv);
    return app.exec();
}
