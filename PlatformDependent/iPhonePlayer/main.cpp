// The player's entry point. The bundle is the folder that holds this
// executable; the game's data is its "Data" folder.

#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int, char**)
{
    std::error_code error;
    const std::filesystem::path bundle = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    const std::filesystem::path mainData = bundle / "Data" / "mainData";
    if (!std::filesystem::is_regular_file(mainData, error))
    {
        std::printf("No mainData file was found, quitting player!\n");
        std::printf("   engine intialization failed\n");
        return 1;
    }
    std::printf("   engine intialization failed\n");
    return 1;
}
