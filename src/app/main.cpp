#include "BrontelApp.h"

int main(int argc, char** argv)
{
    BrontelApp app(argc, argv);
    return app.exec();
}
