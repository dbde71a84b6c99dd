// The document that a recovery of the one copy left in a recovery folder would give: its
// journal replayed on its base, or its whole copy, written to OUT.
//   e2e_recovery_kill_helper FOLDER OUT
// Exit status 0 when written; 1 when there is no copy or it cannot be recovered whole.
#include "document/recovery.h"

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER OUT\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::string id;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 5 && name[0] != '.' && name.compare(name.size() - 5, 5, ".info") == 0)
                id = name.substr(0, name.size() - 5);
        }
        closedir(d);
    }
    if (id.empty()) {
        std::fprintf(stderr, "no copy in %s\n", folder.c_str());
        return 1;
    }
    std::ifstream infoFile(folder + "/" + id + ".info", std::ios::binary);
    std::stringstream text;
    text << infoFile.rdbuf();
    RecoveryInfo info;
    const std::string infoText = text.str();
    if (!ParseRecoveryInfo(infoText.data(), infoText.size(), &info)) {
        std::fprintf(stderr, "%s.info does not read\n", id.c_str());
        return 1;
    }
    const std::string copy = folder + "/" + id + ".TVL";
    const LeftCopyImage left = ReadLeftCopy(copy, folder + "/" + id + ".jnl", info.path);
    std::string image;
    if (left.outcome == LeftCopyImage::Copy) {
        std::ifstream in(copy, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        image = bytes.str();
    } else if (left.outcome == LeftCopyImage::Replayed) {
        image = left.image;
    } else {
        std::fprintf(stderr, "the copy cannot be recovered whole (%d: %s)\n",
                     static_cast<int>(left.outcome), left.reason.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    return out.good() ? 0 : 1;
}
