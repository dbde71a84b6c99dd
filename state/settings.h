// The program's own settings, kept between runs: one small text file of "key=value" lines,
// $XDG_CONFIG_HOME/pmtavelin/settings (else ~/.config/pmtavelin/settings). A key may hold
// several values, one line each, in order. Keys the program does not know are kept as they
// are; a file that cannot be read counts as empty, one that cannot be written is left alone
// (settings are a convenience: nothing of a document depends on them).
#pragma once

#include <string>
#include <vector>

// Where the settings live, or empty when neither XDG_CONFIG_HOME nor HOME names a folder.
std::string SettingsPath();

// Every value of key, in the order they were set; empty when there is none.
std::vector<std::string> SettingValues(const std::string& key);
// The first value of key, or fallback.
std::string SettingValue(const std::string& key, const std::string& fallback = {});
bool SettingFlag(const std::string& key, bool fallback);

// Replaces every value of key and writes the file (a value with a line break is not kept).
void SetSettingValues(const std::string& key, const std::vector<std::string>& values);
void SetSettingValue(const std::string& key, const std::string& value);
void SetSettingFlag(const std::string& key, bool f);

// Makes folder and the folders above it that are missing (for files the program keeps of its
// own, beside the user's documents).
void MakeFolderPath(const std::string& folder);

// The settings are read again at the next query (after the file or the environment changed).
void ForgetSettings();
