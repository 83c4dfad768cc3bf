// secrets.h - which values are secret: decided by the names of settings and environment variables, and by their form.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "commandLine.h"
#include "hiddenParts.h"

class Secrets {
public:
    /// Names decide: PASSWORD, TOKEN, a KEY at the end, and the like.
    Secrets() = default;
    /// Nothing is secret.
    static Secrets none();

    /// Decides for the setting `key`, whatever its name is like.
    void declare(const std::string& key, bool isSecret) { declared_[key] = isSecret; }

    /// Whether the whole value of the setting or environment variable `name` is secret.
    bool isSecret(const std::string& name) const;
    /// What is secret in a value of that name.
    HiddenParts partsOf(const std::string& name, std::string_view value) const;
    /// What is secret in any text: the password of scheme://user:password@host, and a value on a line of its own.
    HiddenParts partsIn(std::string_view text) const;
    /// What may be secret in a line of a settings file that is no setting: all behind a name like PASSWORD.
    HiddenParts partsOfLine(std::string_view line) const;

private:
    bool nothing_ = false;
    std::map<std::string, bool> declared_;
};

/// The option --show-secrets, and what is secret for a command with it.
Option showSecretsOption();
Secrets secretsOf(const CommandLine& line);
