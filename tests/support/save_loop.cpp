// Saves launcher.ini over and over, for tests that kill it in the middle of a
// save: save_loop FILE DISC... writes FILE with each disc in turn, forever.

#include "base/user_file.h"
#include "launcher/foundation/launcher_config.h"
#include "launcher/foundation/paths.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: save_loop FILE DISC...\n", stderr);
        return 2;
    }
    const std::filesystem::path file = vlm::launcher::utf8Path(argv[1]);
    std::puts("saving");
    std::fflush(stdout);
    for (int i = 0;; i = (i + 1) % (argc - 2)) {
        std::string reason;
        if (vlm::launcher::saveConfig({argv[i + 2], "/work", 4}, file, reason) !=
            vlm::base::UserFileSave::Saved) {
            std::fprintf(stderr, "%s\n", reason.c_str());
            return 1;
        }
    }
}
