#include "secrets.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

// Where hiding is not needed it is a nuisance; where it is needed and missing, a secret is out. So a part of a name is
// enough, and "PASSWORD_FILE" is hidden as well.
constexpr std::string_view kAnywhere[] = {"PASSWORD", "PASSWD", "PASSPHRASE", "SECRET", "TOKEN", "CREDENTIAL"};
constexpr std::string_view kAtTheEnd[] = {"KEY", "_PASS", "_PWD", "_PW"};

constexpr std::string_view kBlanks = " \t";

std::string upper(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char character) { return static_cast<char>(std::toupper(character)); });
    return upper;
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool soundsSecret(std::string_view name) {
    const std::string text = upper(name);
    const auto contains = [&text](std::string_view part) { return text.find(part) != std::string::npos; };
    const auto ends = [&text](std::string_view part) { return endsWith(text, part); };
    return std::any_of(std::begin(kAnywhere), std::end(kAnywhere), contains) ||
           std::any_of(std::begin(kAtTheEnd), std::end(kAtTheEnd), ends);
}

std::string_view trimmed(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(kBlanks);
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

// --- scheme://user:password@host ------------------------------------------------------------------------------------

// Where the password ends in "password@host/path", the text behind the first colon; nothing when that is a port. It may
// hold a slash, though it should not.
std::optional<std::size_t> passwordEnd(std::string_view text) {
    const std::size_t slash = std::min(text.find_first_of("/?"), text.size());
    const std::size_t strict = text.substr(0, slash).rfind('@');
    if (strict != std::string_view::npos) return strict;
    const std::size_t lax = text.find('@');
    const bool isPort = text.substr(0, slash).find_first_not_of("0123456789") == std::string_view::npos;
    if (lax == std::string_view::npos || isPort) return std::nullopt;
    return lax;
}

// The URLs of a text are parted by what no URL contains, or by the beginning of the next.
HiddenParts passwordsOfUrls(std::string_view text) {
    constexpr std::string_view kBegin = "://";
    HiddenParts hidden;
    for (std::size_t at = text.find(kBegin); at != std::string_view::npos;) {
        const std::size_t begin = at + kBegin.size();
        at = text.find(kBegin, begin);
        const std::string_view upToNext = text.substr(begin, at - begin);
        const std::string_view url = upToNext.substr(0, upToNext.find_first_of(" \t\r\n\"'<>"));
        const std::size_t colon = url.find_first_of(":/?");
        if (colon == std::string_view::npos || url[colon] != ':') continue;
        const std::size_t password = begin + colon + 1;
        if (const auto length = passwordEnd(url.substr(colon + 1))) {
            hidden.append(password, password + *length);
        }
    }
    return hidden;
}

// --- lines ----------------------------------------------------------------------------------------------------------

// A file whose lines end with CR alone is one line to the library, and its settings are parts of one value.
HiddenParts valuesOfLines(std::string_view text) {
    constexpr std::string_view kLineEnds = "\r\n";
    HiddenParts hidden;
    const auto has = [text](char character) { return text.find(character) != std::string_view::npos; };
    if (!has('\r') && !has('\n')) return hidden;  // much faster than looking for both at once
    for (std::size_t at = text.find_first_of(kLineEnds); at != std::string_view::npos;) {
        const std::size_t begin = at + 1;
        at = text.find_first_of(kLineEnds, begin);
        const std::string_view line = text.substr(begin, at - begin);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || !soundsSecret(trimmed(line.substr(0, equals)))) continue;
        hidden.append(begin + equals + 1, begin + line.size());
    }
    return hidden;
}

// A comment like "; pmenv: allow duplicate-key", which names rules and not settings.
bool isForPmenv(std::string_view upperLine) {
    constexpr std::string_view kMark = "PMENV:";
    const std::size_t begin = std::min(upperLine.find_first_not_of(" \t;#"), upperLine.size());
    return upperLine.substr(begin, kMark.size()) == kMark;
}

}  // namespace

Secrets Secrets::none() {
    Secrets secrets;
    secrets.nothing_ = true;
    return secrets;
}

bool Secrets::isSecret(const std::string& name) const {
    if (nothing_) return false;
    const auto declared = declared_.find(name);
    return declared != declared_.end() ? declared->second : soundsSecret(name);
}

HiddenParts Secrets::partsOf(const std::string& name, std::string_view value) const {
    return isSecret(name) ? HiddenParts(value.size()) : partsIn(value);
}

HiddenParts Secrets::partsIn(std::string_view text) const {
    if (nothing_ || text.empty()) return {};
    HiddenParts hidden = passwordsOfUrls(text);
    hidden.unite(valuesOfLines(text));
    return hidden;
}

HiddenParts Secrets::partsOfLine(std::string_view line) const {
    if (nothing_) return {};
    const std::string text = upper(line);
    if (isForPmenv(text)) return partsIn(line);
    std::size_t begin = std::string::npos;
    const auto look = [&](std::string_view part) {
        const std::size_t at = text.find(part);
        if (at != std::string::npos) begin = std::min(begin, at + part.size());
    };
    std::for_each(std::begin(kAnywhere), std::end(kAnywhere), look);
    std::for_each(std::begin(kAtTheEnd), std::end(kAtTheEnd), look);
    HiddenParts hidden = partsIn(line);
    HiddenParts behind;
    if (begin != std::string::npos) behind.append(begin, line.size());
    hidden.unite(behind);
    return hidden;
}

Option showSecretsOption() {
    return {"show-secrets", Option::Kind::Flag, nullptr, "show values that are hidden, such as passwords"};
}

Secrets secretsOf(const CommandLine& line) { return line.has("show-secrets") ? Secrets::none() : Secrets(); }
