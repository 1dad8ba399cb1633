// Writes each built-in constant, byte for byte, to a file of its name in the directory argv[1].
#include <fstream>
#include <string>

#include "lc/constants.h"

namespace {

bool dump(const std::string& directory, const char* name, const char* value) {
    std::ofstream out(directory + "/" + name, std::ios::binary);
    out << value;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    using namespace lc::constants;
    const bool written =
        dump(argv[1], "CLAIM_HOME_URL", CLAIM_HOME_URL) &&
        dump(argv[1], "SOURCE_HOME_URL", SOURCE_HOME_URL) && dump(argv[1], "TUTORIAL_URL", TUTORIAL_URL) &&
        dump(argv[1], "LANDING_STEM", LANDING_STEM) && dump(argv[1], "LANDING_PREFIX", LANDING_PREFIX) &&
        dump(argv[1], "NOTICE_BASE_URL", NOTICE_BASE_URL);
    return written ? 0 : 1;
}
