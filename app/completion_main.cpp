// Writes the bash completion of vorlanex-cli from the runner's own table of commands and
// options, so that the two never differ. Run by the build; the script it writes is installed.
#include <iostream>
#include <string>
#include <vector>

#include "app/CliOptions.h"

namespace {

using vorlanex::cli::CliCommand;
using vorlanex::cli::CliOptions;

// Builds the space-separated word list that compgen offers after "-" for one command, in table
// order. Commands is a bit mask, so an option whose Commands is kRun|kExec is listed for both run
// and exec.
std::string optionsOf(CliCommand command) {
    std::string names;
    for (const auto& option : CliOptions()) {
        // A nonzero intersection of the masks means the option belongs to this command.
        if ((option.Commands & command) != 0)
            names += (names.empty() ? "" : " ") + std::string(option.Name);
    }
    return names;
}

// The options of each value kind, as a case pattern.
std::string optionsTaking(std::string_view value) {
    // Joins with "|" rather than a space, because the result is pasted into a bash case pattern
    // after $prev, where "|" separates the alternatives.
    std::string names;
    for (const auto& option : CliOptions()) {
        // Only an exact match of the value label counts, so each label used in printValues picks
        // just the options declared with that label.
        if (option.Value == value)
            names += (names.empty() ? "" : "|") + std::string(option.Name);
    }
    return names;
}

// The function up to its options: the command found, and the values that follow an option.
void printValues() {
    // This text and printOptionsAndFiles' text form one script: it stops inside an open "case
    // $command in" that the next function fills and closes. The --engine branch keeps the engines
    // whose number starts with what was typed; when exactly one is left, it is cut to its number,
    // so typing 6 leaves '6 PostgreSQL' and then inserts just '6'.
    std::cout << "# bash completion for vorlanex-cli -*- shell-script -*-\n"
                 "# Written by the build from the runner's table of commands and options.\n\n"
                 "_vorlanex_cli()\n"
                 "{\n"
                 "    local cur prev\n"
                 "    cur=${COMP_WORDS[COMP_CWORD]}\n"
                 "    prev=${COMP_WORDS[COMP_CWORD-1]}\n"
                 "    local command=\"\" i\n"
                 "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
                 "        case ${COMP_WORDS[i]} in\n"
                 "            run|tables|new|exec|check) command=${COMP_WORDS[i]}; break ;;\n"
                 "        esac\n"
                 "    done\n"
                 "    if [[ -z $command ]]; then\n"
                 "        COMPREPLY=($(compgen -W 'run tables new exec check --help --version'"
                 " -- \"$cur\"))\n"
                 "        return\n"
                 "    fi\n"
                 "    case $prev in\n"
                 "        --engine)\n"
                 "            # The numbers, shown with their engines while more than one fits.\n"
                 "            local engines=('0 Access' '1 DB2' '2 MS SQL Server' '3 Oracle'\n"
                 "                '4 Sybase SQL Anywhere' '5 Sybase' '6 PostgreSQL'\n"
                 "                '7 MySQL / MariaDB' '8 SQLite') e\n"
                 "            COMPREPLY=()\n"
                 "            for e in \"${engines[@]}\"; do\n"
                 "                [[ ${e%% *} == \"$cur\"* ]] && COMPREPLY+=(\"$e\")\n"
                 "            done\n"
                 "            ((${#COMPREPLY[@]} == 1)) && COMPREPLY=(\"${COMPREPLY[0]%% *}\")\n"
                 "            return ;;\n"
                 "        --output)\n"
                 "            _vorlanex_cli_files etf; return ;;\n"
                 "        --progress)\n"
                 "            COMPREPLY=($(compgen -W 'auto plain' -- \"$cur\")); return ;;\n"
                 "        --existing)\n"
                 "            COMPREPLY=($(compgen -W 'fail keep update' -- \"$cur\")); return ;;\n"
                 "        "
              << optionsTaking("PATH") << "|" << optionsTaking("FILE")
              << ")\n"
                 "            _vorlanex_cli_files; return ;;\n"
                 "        "
              << optionsTaking("CONNECTION") << "|" << optionsTaking("USER") << "|"
              << optionsTaking("N") << "|" << optionsTaking("NAME")
              << ")\n"
                 "            COMPREPLY=(); return ;;\n"
                 "    esac\n"
                 "    if [[ $cur == -* ]]; then\n"
                 "        local options\n"
                 "        case $command in\n";
}

// The options of each command, and what follows.
void printOptionsAndFiles() {
    // These five names must match the "run|tables|new|exec|check" pattern printed above, which is
    // how the script finds the command; the order here sets the order of the case branches.
    const std::vector<std::pair<std::string, CliCommand>> commands = {
        {"run", vorlanex::cli::kRun},
        {"tables", vorlanex::cli::kTables},
        {"new", vorlanex::cli::kNew},
        {"exec", vorlanex::cli::kExec},
        {"check", vorlanex::cli::kCheck},
    };
    // Each branch sets $options, which the compgen line printed next turns into the candidates.
    for (const auto& [name, command] : commands)
        std::cout << "            " << name << ") options='" << optionsOf(command) << "' ;;\n";
    // Closes the case left open by printValues. Words not starting with "-" complete as files:
    // .etf for run and check, .sql for exec. With an extension, matching files plus folders are
    // offered; IFS set to a newline keeps names containing spaces as one candidate.
    std::cout << "        esac\n"
                 "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
                 "        return\n"
                 "    fi\n"
                 "    case $command in\n"
                 "        run|check) _vorlanex_cli_files etf ;;\n"
                 "        exec) _vorlanex_cli_files sql ;;\n"
                 "        *) COMPREPLY=() ;;\n"
                 "    esac\n"
                 "}\n\n"
                 "# Files with the extension (any file without one), and folders to go into.\n"
                 "_vorlanex_cli_files()\n"
                 "{\n"
                 "    local IFS=$'\\n'\n"
                 "    if [[ -n $1 ]]; then\n"
                 "        COMPREPLY=($(compgen -f -X \"!*.$1\" -- \"$cur\")"
                 " $(compgen -d -- \"$cur\"))\n"
                 "    else\n"
                 "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
                 "    fi\n"
                 "    compopt -o filenames 2>/dev/null\n"
                 "}\n\n"
                 "complete -F _vorlanex_cli vorlanex-cli\n";
}

}  // namespace

int main() {
    // The two calls must stay in this order, since the first leaves the script mid-case and the
    // second finishes it.
    printValues();
    printOptionsAndFiles();
    return 0;
}
