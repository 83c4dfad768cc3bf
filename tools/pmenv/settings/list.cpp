// list: every setting of the file, as stored and as expanded.
#include <algorithm>
#include <iostream>
#include <iterator>

#include <fnmatch.h>
#include <unistd.h>

#include "commandLine.h"
#include "failure.h"
#include "knownKeys/chosenKeys.h"
#include "knownKeys/knownSecrets.h"
#include "output.h"
#include "settingsFile.h"
#include "table.h"
#include "text.h"

namespace {

Json knownJson(const KnownKey* known) {
    if (known == nullptr) return nullptr;
    return {{"type", known->typeText()}, {"help", known->help}};
}

Json settingJson(const Setting& setting, const KnownKeys* keys) {
    Json json{{"key", setting.name}, {"line", setting.line}, {"stored", *setting.stored}, {"expanded", nullptr}};
    if (setting.expanded) {
        json["expanded"] = *setting.expanded;
    } else {
        json["problem"] = setting.problem;
    }
    if (keys != nullptr) json["known"] = knownJson(keys->find(setting.name));
    if (setting.hidesStored || setting.hidesExpanded) json["hidden"] = true;
    return json;
}

void printListJson(const Settings& settings, const std::vector<Setting>& all, const KnownKeys* keys) {
    Json list{{"file", settings.file()}, {"settings", Json::array()}};
    for (const Setting& setting : all) list["settings"].push_back(settingJson(setting, keys));
    printJson(list);
}

std::string shown(const std::string& value, bool hides) { return value.empty() ? value : unmistakable(value, hides); }

// Remarks are in parentheses, which a value is told from by quotes.
std::string expandedText(const Setting& setting) {
    return setting.expanded ? shown(*setting.expanded, setting.hidesExpanded) : "(cannot be expanded)";
}

std::string helpText(const KnownKey* known) { return known != nullptr ? known->helpText() : "(unknown)"; }

// With a column of help where there are known keys.
void printListTable(const Settings& settings, const std::vector<Setting>& all, const KnownKeys* keys) {
    std::vector<Table::Column> columns{{"KEY"}, {"STORED"}, {"EXPANDED"}};
    if (keys != nullptr) columns.push_back({"HELP"});
    Table table(columns);
    for (const Setting& setting : all) {
        std::vector<std::string> cells{setting.name, shown(*setting.stored, setting.hidesStored),
                                       expandedText(setting)};
        if (keys != nullptr) cells.push_back(helpText(keys->find(setting.name)));
        table.add(cells);
    }
    const auto size = terminalSize();
    std::cout << settings.file() << "\n\n"
              << table.text(Style(STDOUT_FILENO), size ? std::optional(size->columns) : std::nullopt);
}

// Those whose name the pattern matches, as a shell matches a file's.
std::vector<Setting> matching(const std::vector<Setting>& all, const std::string& pattern) {
    std::vector<Setting> found;
    std::copy_if(all.begin(), all.end(), std::back_inserter(found),
                 [&](const Setting& setting) { return fnmatch(pattern.c_str(), setting.name.c_str(), 0) == 0; });
    return found;
}

std::vector<Setting> askedOf(const CommandLine& line, const Settings& settings) {
    const std::vector<Setting> all = settings.all();
    if (line.arguments().empty()) return all;
    const std::string& pattern = line.arguments()[0];
    std::vector<Setting> found = matching(all, pattern);
    if (found.empty()) throw Failure(settings.file() + ": no setting matches '" + pattern + "'");
    return found;
}

std::optional<KnownKeys> helpKeys(const CommandLine& line, const Settings& settings) {
    if (!line.has("help-texts")) return std::nullopt;
    std::optional<KnownKeys> keys = chosenKeys(line, settings.file(), settings.read(kKeysSetting).expanded);
    if (keys) return keys;
    throw Failure("--help-texts needs known keys; name their file with --keys or with the setting PMENV_KEYS",
                  kExitUsage);
}

int runList(const CommandLine& line) {
    const AskedSettings asked(line, secretsFor);
    const Settings& settings = *asked;
    const std::vector<Setting> all = askedOf(line, settings);
    const std::optional<KnownKeys> keys = helpKeys(line, settings);
    if (line.has("json")) {
        printListJson(settings, all, keys ? &*keys : nullptr);
    } else {
        printListTable(settings, all, keys ? &*keys : nullptr);
    }

    int exitCode = kExitDone;
    for (const Setting& setting : all) {
        if (setting.expanded) continue;
        printError(placeOf(settings, setting) + ": " + setting.name + ": " + setting.problem);
        exitCode = kExitWrong;
    }
    return exitCode;
}

}  // namespace

Command listCommand() {
    return {
        "list",
        "print where the settings file is, and every setting as stored and as expanded",
        {{"PATTERN",
          "show only settings whose names match, * for any characters; quote it to protect it from the shell", true,
          false, Offer::Settings}},
        {furtherFileOption(),
         {"help-texts", Option::Kind::Flag, nullptr, "show also what is known of each setting: its help and its type"},
         keysOption(),
         showSecretsOption()},
        "pmenv list                        a table, cut to the terminal's width\n"
        "pmenv list 'engine.*'             the settings of a section\n"
        "pmenv list --file engine.ini      those of a further settings file\n"
        "pmenv list | grep LOG             on a pipe nothing is cut\n"
        "pmenv list --ini ./pressmark.ini  the settings of that file",
        runList,
        "On a terminal long values are cut to its width; on a pipe nothing is cut. A value that could be mistaken "
        "for another, or for a remark, is shown in quotes, with invisible characters written with a backslash.\n\n"
        "What is secret is shown as (hidden), and marked with a member hidden in JSON: the value of a setting or "
        "an environment variable whose name contains PASSWORD, PASSWD, PASSPHRASE, SECRET, TOKEN or CREDENTIAL or "
        "ends in KEY, _PASS, _PWD or _PW, in any case; the password of scheme://user:password@host; and what "
        "references put of these into other values. --show-secrets shows it, and so does get, which is asked for "
        "one value."};
}
