#include "Platform/App/ServiceSettings.h"

#include "Platform/App/PlatformSettings.h"

#include <filesystem>
#include <fstream>
#include <sstream>

ServiceSettings ServiceSettings::Load(const std::string& path)
{
    ServiceSettings settings;
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error))
        return settings;
    settings.path = path;
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    if (!file)
    {
        settings.error = "Could not read the service settings " + path;
        return settings;
    }
    nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
    {
        settings.error = "The service settings " + path + " are not a JSON object; no service is set up";
        return settings;
    }
    settings.values = std::move(document);
    return settings;
}

const nlohmann::json& ServiceSettings::Find(const std::string& dottedPath) const
{
    static const nlohmann::json kNothing;
    const nlohmann::json* node = &values;
    size_t start = 0;
    while (start <= dottedPath.size())
    {
        const size_t end = std::min(dottedPath.find('.', start), dottedPath.size());
        const std::string name = dottedPath.substr(start, end - start);
        if (!node->is_object())
            return kNothing;
        auto member = node->find(name);
        if (member == node->end())
            return kNothing;
        node = &*member;
        start = end + 1;
    }
    return *node;
}

std::string DefaultServiceSettingsPath()
{
    const PlatformSettings platform = PlatformSettings::FromEnvironment();
    if (!platform.servicesFile.empty())
        return platform.servicesFile;
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::string();
    return (executable.parent_path() / "Services.json").string();
}
