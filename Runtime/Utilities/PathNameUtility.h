#pragma once

// Path names are '/'-separated strings; every function returns a new string
// unless it says otherwise.

#include <string>
#include <vector>

// a joined to b with exactly one separator at the joint: b when a is empty, a
// when b is empty, otherwise a + b when at least one of them has the separator
// there (one of two is dropped), else a + separator + b. Result into out.
void AppendPathNameWithSeparator(const std::string& a, const std::string& b, char separator, std::string& out);
// AppendPathNameWithSeparator with '/'.
std::string AppendPathName(const std::string& a, const std::string& b);
// name + "." + extension; name alone when the extension is empty.
std::string AppendPathNameExtension(const std::string& name, const std::string& extension);
// The path up to its last '.', when that dot is in the last component;
// otherwise the path unchanged.
std::string DeletePathNameExtension(const std::string& path);
// The part after the last '/'; the whole path when there is none.
std::string GetLastPathNameComponent(const std::string& path);
// The part before the last '/'; empty when there is none.
std::string GetParentPathName(const std::string& path);
// Replaces every '\\' by '/', in place.
void ConvertSeparatorsToSlash(std::string& path);
// The pieces between separators, in order, empty pieces skipped.
std::vector<std::string> SplitString(const std::string& text, char separator);
// The path as the platform's file calls take it: unchanged, the platform uses
// '/' paths natively.
std::string ToPlatformPath(const std::string& path);
