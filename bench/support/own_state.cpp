// Every benchmark and fuzz target runs with a state folder of its own, made before main() and
// pointed to by XDG_STATE_HOME: the program's code it drives keeps its recovery copies there,
// so a run never offers, writes or removes a copy or a lock of the user's, and no recovery
// question waits for an answer. The folder goes when the process that made it ends normally.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class OwnStateFolder {
  public:
    OwnStateFolder() {
        const char* pszTmp = std::getenv("TMPDIR");
        path_ = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/tavelin-state-XXXXXX";
        if (!::mkdtemp(path_.data())) {
            // Without a folder of its own the run would use the user's: it does not start.
            std::perror("a state folder of the run's own");
            std::_Exit(2);
        }
        ::setenv("XDG_STATE_HOME", path_.c_str(), 1);
        pid_ = ::getpid();
    }
    ~OwnStateFolder() {
        if (::getpid() != pid_) return; // a child that exits leaves its parent's folder be
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    OwnStateFolder(const OwnStateFolder&) = delete;
    OwnStateFolder& operator=(const OwnStateFolder&) = delete;

  private:
    std::string path_;
    pid_t pid_ = 0;
};

const OwnStateFolder ownStateFolder;

} // namespace
