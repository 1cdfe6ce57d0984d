#pragma once

// Files that the build makes with an outside program (an SVG rasterised by
// rsvg-convert, ...), kept in a cache folder of the build tree under the
// SHA-256 of everything that decides their bytes: the program's version
// text, its arguments (with the input's and output's places marked, not
// their paths) and the input's bytes. A build whose sources did not change
// finds every file there and runs nothing; a changed source, argument or
// package version gives a new name, and the old file is simply left unused.
//
// Programs run from an argument vector (no shell), with their output written
// beside the cache entry and renamed into place only when the program
// succeeded, so a failed or interrupted run leaves no entry behind.

#include <string>
#include <vector>

// The folder entries go into; made when first needed. When never set (tests,
// a tool run without "--cache"), the system's temporary folder's
// "quarn-content-cache".
void SetGeneratedFileCacheFolder(const std::string& folder);
const std::string& GeneratedFileCacheFolder();

// What the last runs did, for the "regenerates nothing" check of a build:
// every generated kind (drawings, sounds) counts here.
struct GeneratedFileCounts
{
    int reused = 0;
    int made = 0;
};
GeneratedFileCounts GetGeneratedFileCounts();
void ResetGeneratedFileCounts();

// The first line the program prints for "--version" (empty when it cannot
// run); asked once per program and process.
const std::string& ProgramVersion(const std::string& program);

// The Debian version of an installed package ("unknown" when it has none),
// asked of dpkg-query once per package and process.
const std::string& PackageVersion(const std::string& package);

// Runs argv[0] (found on PATH) from its argument vector, with no standard
// input and its standard output and error in logPath. False with error set
// (the end of the log included) when it cannot start or does not exit 0.
bool RunLoggedProgram(const std::vector<std::string>& argv, const std::string& logPath, std::string& error);

// QUARN_VERBOSE=1: the build also prints what the engine and the outside
// programs print as they run (otherwise a program's lines are shown only
// when it fails). Another value than 0 or 1 is named on standard error, once.
bool IsDataBuildVerbose();

// A cache entry that a generator found, or one it made: output (written
// apart, beside the entry) is moved into place as entry. Both are counted;
// CommitGeneratedFile is false with error set when the move fails.
void NoteGeneratedFileReused();
bool CommitGeneratedFile(const std::string& output, const std::string& entry, std::string& error);

// The cached output of program run on inputPath. arguments are its
// arguments, where "{in}" stands for the input's path, "{out}" for the
// output's and "{work}" for an empty folder of the run's own, removed after
// it (the marks, not the paths, are part of the key); extension is the
// output's (".png"). extraKey holds whatever else decides the output's bytes
// (other files the program reads, environment entries); folder, when given,
// is the cache folder to use instead of the one set above; environment,
// "NAME=value" entries the program runs with beside the tool's own. Sets
// outputPath to the entry; false with error set when the input cannot be
// read or the program fails.
bool MakeCachedFile(const std::string& program, const std::vector<std::string>& arguments, const std::string& inputPath,
                    const std::string& extension, std::string& outputPath, std::string& error, const std::string& extraKey = {},
                    const std::string& folder = {}, const std::vector<std::string>& environment = {});

// An image source of the content folder as a PNG path: a PNG as it is, an
// SVG ("*.svg") rasterised by rsvg-convert at scale (1 or 2 times the size
// the drawing gives) through the cache. False with error set, also for an
// SVG whose XML does not close (XmlDocumentCloses).
bool ResolveImageSource(const std::string& contentRoot, const std::string& relativePath, int scale, std::string& pngPath, std::string& error);

// Rasterises the drawings among sources (content paths with their scale)
// that the cache lacks, several at a time, so that the build's own requests
// later find them there. What fails here is left for those requests to
// report.
void PrefetchImageSources(const std::string& contentRoot, const std::vector<std::pair<std::string, int>>& sources);

// Whether a content path names an SVG drawing.
bool IsSvgPath(const std::string& path);

// Whether text's XML elements all close, one root element holding the rest:
// a file cut short fails. Only the markup's nesting is checked (comments,
// character data, instructions and declarations skipped whole); false with
// problem set ("its XML does not close (<g> is still open at the end)").
bool XmlDocumentCloses(const std::string& text, std::string& problem);
