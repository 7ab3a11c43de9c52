#pragma once

#include <filesystem>
#include <string>

namespace vorlanex {

// What the choice of the program folder depends on. The hosts read it from their process;
// nothing below them looks at the environment.
struct ProgramFolderInputs {
    std::string VorlanexHome;  // $VORLANEX_HOME
    std::string XdgDataHome;   // $XDG_DATA_HOME
    std::string Home;          // $HOME
    std::filesystem::path ExecutableFolder;

    // The environment and the executable of the running process.
    static ProgramFolderInputs FromProcess();
};

// The folder for the settings file, the error log and the temporary script:
// $VORLANEX_HOME when set; else the executable's folder when it is writable; else
// $XDG_DATA_HOME/vorlanex (default ~/.local/share/vorlanex), created when first needed.
std::filesystem::path ProgramFolder(const ProgramFolderInputs& inputs);

}  // namespace vorlanex
