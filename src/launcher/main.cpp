#include "launcher/startup.h"

int main(int argc, char** argv) {
    return vlm::launcher::launcherMain(argc, argv);
}
