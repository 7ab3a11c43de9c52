#include "storage/ProgramFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace vorlanex {

namespace {
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A folder that programs are installed into (/usr/bin, /usr/local/bin, /opt/x/bin, /bin): an
// installed copy never writes beside its executable, not even as root, who could.
bool IsInstallFolder(const std::filesystem::path& folder) {
    const std::string path = folder.lexically_normal().string();
    return path.starts_with("/usr/") || path.starts_with("/opt/") || path == "/bin" ||
           path == "/sbin" || path.starts_with("/snap/");
}
}  // namespace

ProgramFolderInputs ProgramFolderInputs::FromProcess() {
    ProgramFolderInputs inputs;
    inputs.VorlanexHome = variable("VORLANEX_HOME");
    inputs.XdgDataHome = variable("XDG_DATA_HOME");
    inputs.Home = variable("HOME");
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        inputs.ExecutableFolder = self.parent_path();
    return inputs;
}

std::filesystem::path ProgramFolder(const ProgramFolderInputs& inputs) {
    if (!inputs.VorlanexHome.empty())
        return inputs.VorlanexHome;
    const auto& exeFolder = inputs.ExecutableFolder;
    if (!exeFolder.empty() && !IsInstallFolder(exeFolder) &&
        ::access(exeFolder.c_str(), W_OK) == 0)
        return exeFolder;
    std::filesystem::path base;
    // A relative XDG_DATA_HOME is invalid by the base directory rules and is ignored.
    if (!inputs.XdgDataHome.empty() && inputs.XdgDataHome.front() == '/')
        base = inputs.XdgDataHome;
    else if (!inputs.Home.empty())
        base = std::filesystem::path(inputs.Home) / ".local" / "share";
    else
        base = std::filesystem::temp_directory_path();
    auto folder = base / "vorlanex";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder;
}

}  // namespace vorlanex
