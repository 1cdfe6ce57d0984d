#include "Platform/App/ServiceSettings.h"

#include "Platform/App/PlatformSettings.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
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

std::shared_ptr<const ServiceSettings> ServiceSettings::LoadShared(const std::string& path)
{
    static std::mutex s_Mutex;
    static std::map<std::string, std::shared_ptr<const ServiceSettings>> s_Loaded;
    std::lock_guard<std::mutex> lock(s_Mutex);
    std::shared_ptr<const ServiceSettings>& loaded = s_Loaded[path];
    if (loaded == nullptr)
        loaded = std::make_shared<const ServiceSettings>(Load(path));
    return loaded;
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
