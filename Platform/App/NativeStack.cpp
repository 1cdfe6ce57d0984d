#include "Platform/App/NativeStack.h"

#include <elfutils/libdwfl.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace NativeStackNaming
{
// The library is opened on the first stack named: mapping it and its own
// libraries at every start would cost the player's start for nothing.
struct DwflFunctions
{
    decltype(&::dwfl_begin) begin = nullptr;
    decltype(&::dwfl_end) end = nullptr;
    decltype(&::dwfl_linux_proc_report) procReport = nullptr;
    decltype(&::dwfl_linux_proc_find_elf) procFindElf = nullptr;
    decltype(&::dwfl_report_end) reportEnd = nullptr;
    decltype(&::dwfl_addrmodule) addressModule = nullptr;
    decltype(&::dwfl_module_addrname) addressName = nullptr;
    decltype(&::dwfl_module_getsrc) sourceLine = nullptr;
    decltype(&::dwfl_lineinfo) lineInfo = nullptr;
    decltype(&::dwfl_module_info) moduleInfo = nullptr;
    decltype(&::dwfl_module_getelf) moduleElf = nullptr;
    // libelf's, found through libdw, which needs it.
    decltype(&::elf_getphdrnum) segmentCount = nullptr;
    decltype(&::gelf_getphdr) segment = nullptr;
    // How a session finds the process's modules and their debug information.
    Dwfl_Callbacks callbacks = {};
};

int FindNoSeparateDebugInformation(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word, char**);

const DwflFunctions* LoadDwflFunctions()
{
    static DwflFunctions functions;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = ::dlopen("libdw.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        DwflFunctions found;
        found.begin = reinterpret_cast<decltype(found.begin)>(::dlsym(library, "dwfl_begin"));
        found.end = reinterpret_cast<decltype(found.end)>(::dlsym(library, "dwfl_end"));
        found.procReport = reinterpret_cast<decltype(found.procReport)>(::dlsym(library, "dwfl_linux_proc_report"));
        found.procFindElf = reinterpret_cast<decltype(found.procFindElf)>(::dlsym(library, "dwfl_linux_proc_find_elf"));
        found.reportEnd = reinterpret_cast<decltype(found.reportEnd)>(::dlsym(library, "dwfl_report_end"));
        found.addressModule = reinterpret_cast<decltype(found.addressModule)>(::dlsym(library, "dwfl_addrmodule"));
        found.addressName = reinterpret_cast<decltype(found.addressName)>(::dlsym(library, "dwfl_module_addrname"));
        found.sourceLine = reinterpret_cast<decltype(found.sourceLine)>(::dlsym(library, "dwfl_module_getsrc"));
        found.lineInfo = reinterpret_cast<decltype(found.lineInfo)>(::dlsym(library, "dwfl_lineinfo"));
        found.moduleInfo = reinterpret_cast<decltype(found.moduleInfo)>(::dlsym(library, "dwfl_module_info"));
        found.moduleElf = reinterpret_cast<decltype(found.moduleElf)>(::dlsym(library, "dwfl_module_getelf"));
        found.segmentCount = reinterpret_cast<decltype(found.segmentCount)>(::dlsym(library, "elf_getphdrnum"));
        found.segment = reinterpret_cast<decltype(found.segment)>(::dlsym(library, "gelf_getphdr"));
        if (found.begin && found.end && found.procReport && found.procFindElf && found.reportEnd && found.addressModule &&
            found.addressName && found.sourceLine && found.lineInfo && found.moduleInfo && found.moduleElf && found.segmentCount &&
            found.segment)
        {
            found.callbacks.find_elf = found.procFindElf;
            found.callbacks.find_debuginfo = &FindNoSeparateDebugInformation;
            functions = found;
            loaded = true;
        }
    });
    return loaded ? &functions : nullptr;
}

// Debug information only from the modules' own files: the library's standard
// finder also asks a debug-information server when the environment names one,
// and a crash report must not wait on the network.
int FindNoSeparateDebugInformation(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word, char**)
{
    return -1;
}

// Whether address lies in one of the module's loaded segments. The library
// gives a module the whole span its segments round up to, and a runtime's
// generated code can be mapped right beside a library: such code is in no
// module, not at the end of the library's last function.
bool InsideLoadedSegment(const DwflFunctions& functions, Dwfl_Module* module, Dwarf_Addr address)
{
    GElf_Addr bias = 0;
    Elf* elf = functions.moduleElf(module, &bias);
    size_t count = 0;
    if (elf == nullptr || functions.segmentCount(elf, &count) != 0)
        return true; // nothing to tell by: the module's span stands
    for (size_t i = 0; i < count; ++i)
    {
        GElf_Phdr header;
        if (functions.segment(elf, static_cast<int>(i), &header) != nullptr && header.p_type == PT_LOAD &&
            address - bias >= header.p_vaddr && address - bias < header.p_vaddr + header.p_memsz)
            return true;
    }
    return false;
}

void CopyText(char* target, size_t capacity, const char* text)
{
    if (text == nullptr)
        text = "";
    std::snprintf(target, capacity, "%s", text);
}
} // namespace NativeStackNaming

NativeStackNames::NativeStackNames()
{
    const NativeStackNaming::DwflFunctions* functions = NativeStackNaming::LoadDwflFunctions();
    if (functions == nullptr)
        return;
    m_Session = functions->begin(&functions->callbacks);
    if (m_Session == nullptr)
        return;
    if (functions->procReport(m_Session, ::getpid()) != 0 || functions->reportEnd(m_Session, nullptr, nullptr) != 0)
    {
        functions->end(m_Session);
        m_Session = nullptr;
    }
}

NativeStackNames::~NativeStackNames()
{
    if (m_Session != nullptr)
        NativeStackNaming::LoadDwflFunctions()->end(m_Session);
}

NativeFrameName NativeStackNames::Name(uintptr_t address, bool returnAddress) const
{
    using NativeStackNaming::CopyText;
    NativeFrameName name;
    if (m_Session == nullptr || address == 0)
        return name;
    const NativeStackNaming::DwflFunctions& functions = *NativeStackNaming::LoadDwflFunctions();
    const Dwarf_Addr lookup = returnAddress ? address - 1 : address;
    Dwfl_Module* module = functions.addressModule(m_Session, lookup);
    if (module == nullptr || !NativeStackNaming::InsideLoadedSegment(functions, module, lookup))
        return name;

    const char* path = functions.moduleInfo(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (path != nullptr)
    {
        const char* slash = std::strrchr(path, '/');
        CopyText(name.module, sizeof(name.module), slash != nullptr ? slash + 1 : path);
    }

    if (const char* symbol = functions.addressName(module, lookup))
    {
        int status = -1;
        char* demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
        CopyText(name.function, sizeof(name.function), status == 0 && demangled != nullptr ? demangled : symbol);
        std::free(demangled);
    }

    if (Dwfl_Line* line = functions.sourceLine(module, lookup))
    {
        int lineNumber = 0;
        const char* file = functions.lineInfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr);
        if (file != nullptr && lineNumber > 0)
        {
            // Named from the source root, as the engine's log lines name
            // them, also where the build handed the compiler a path
            // relative to the build folder ("../PlatformDependent/...").
            while (std::strncmp(file, "../", 3) == 0 || std::strncmp(file, "./", 2) == 0)
                file += file[1] == '/' ? 2 : 3;
            CopyText(name.file, sizeof(name.file), file);
            name.line = lineNumber;
        }
    }
    return name;
}
