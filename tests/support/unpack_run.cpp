// Unpacks a payload once, for tests that kill it in the middle of an update:
// unpack_run PAYLOAD TARGET VERSION copies PAYLOAD's source, fetch and deps
// folders into TARGET as release VERSION.

#include "launcher/foundation/paths.h"
#include "launcher/payload/payload_unpack.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: unpack_run PAYLOAD TARGET VERSION\n", stderr);
        return 2;
    }
    using namespace vlm::launcher;
    Payload payload;
    payload.root = utf8Path(argv[1]);
    payload.source = payload.root / "source";
    payload.fetch = payload.root / "fetch";
    payload.deps = payload.root / "deps";
    payload.version = argv[3];
    std::puts("unpacking");
    std::fflush(stdout);
    std::string error;
    if (unpackPayload(payload, utf8Path(argv[2]), {}, error) == UnpackResult::Failed) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
