#include "launcher/shell/startup.h"

int main(int argc, char** argv) {
    return vlm::launcher::launcherMain(argc, argv);
}
