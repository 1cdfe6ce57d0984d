// The entry of every benchmark binary: the library's own run, except that a
// benchmark that stopped itself with an error (no GL context, a baseline that
// no longer makes the engine's calls) fails the binary, so `make bench` stops
// on it rather than printing a line between the timings.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Shows the runs as the chosen display would and remembers whether any failed.
class FailureWatchingReporter : public benchmark::BenchmarkReporter
{
public:
    explicit FailureWatchingReporter(std::unique_ptr<benchmark::BenchmarkReporter> display)
        : m_Display(std::move(display))
    {
    }

    bool ReportContext(const Context& context) override { return m_Display->ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                m_Failures.push_back(run.benchmark_name());
        }
        m_Display->ReportRuns(runs);
    }

    void Finalize() override { m_Display->Finalize(); }

    const std::vector<std::string>& GetFailures() const { return m_Failures; }

private:
    std::unique_ptr<benchmark::BenchmarkReporter> m_Display;
    std::vector<std::string> m_Failures;
};

// The display the library would pick for --benchmark_format (read before the
// library takes its flags out of the arguments).
std::unique_ptr<benchmark::BenchmarkReporter> DisplayFor(int argc, char** argv)
{
    const char* const kFormatFlag = "--benchmark_format=";
    std::string format = "console";
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], kFormatFlag, std::strlen(kFormatFlag)) == 0)
            format = argv[i] + std::strlen(kFormatFlag);
    }
    if (format == "json")
        return std::make_unique<benchmark::JSONReporter>();
    // The library marks its CSV reporter for removal; until it goes, a
    // survey that asks for CSV still gets it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (format == "csv")
        return std::make_unique<benchmark::CSVReporter>();
#pragma GCC diagnostic pop
    const int colour = isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color : 0;
    return std::make_unique<benchmark::ConsoleReporter>(
        static_cast<benchmark::ConsoleReporter::OutputOptions>(benchmark::ConsoleReporter::OO_Tabular | colour));
}
} // namespace

int main(int argc, char** argv)
{
    FailureWatchingReporter reporter(DisplayFor(argc, argv));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.GetFailures().empty())
        return 0;
    for (const std::string& name : reporter.GetFailures())
        std::fprintf(stderr, "%s could not measure\n", name.c_str());
    return 1;
}
