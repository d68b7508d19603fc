// Driver of bench/scan_bench.sh.
//
//   quorvane_scan_bench generate DIR DIRS FILES
//     makes DIRS directories under the empty host directory DIR (groups of a
//     first-level directory and ten below it) holding FILES empty files in
//     all, spread evenly;
//   quorvane_scan_bench scan DIR
//     mounts DIR as C:, scans it into the source list on the headless
//     console as drive selection does, and prints the directories listed and
//     the milliseconds the scan took.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/state.h"
#include "lists/panes.h"
#include "lists/scanner.h"
#include "lists/state.h"
#include "platform/console/console.h"
#include "platform/disk/dos.h"
#include "platform/disk/host/host_drive.h"
#include "testing/headless.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kGroup = 11;  // a first-level directory and ten below it

int Usage() {
    std::fputs("usage: quorvane_scan_bench generate DIR DIRS FILES | scan DIR\n", stderr);
    return 2;
}

std::string Numbered(const char* prefix, unsigned n) {
    char name[16];
    std::snprintf(name, sizeof name, "%s%05u", prefix, n);
    return name;
}

int Generate(const fs::path& root, unsigned dirs, unsigned files) {
    if (dirs == 0) return Usage();
    std::vector<fs::path> made;
    fs::path top;
    for (unsigned i = 0; i < dirs; ++i) {
        if (i % kGroup == 0) {
            top = root / Numbered("D", i / kGroup);
            made.push_back(top);
        } else {
            made.push_back(top / Numbered("S", i % kGroup));
        }
        fs::create_directory(made.back());
    }
    for (unsigned f = 0; f < files; ++f) {
        const fs::path name = made[f % dirs] / (Numbered("F", f / dirs) + ".DAT");
        if (!std::ofstream(name)) {
            std::fprintf(stderr, "quorvane_scan_bench: cannot create %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}

int Scan(const std::string& root) {
    qv::ResetProgramState();
    dos::HeadlessPc pc;
    dos::StartConsole(pc);
    dos::ResetDisk();
    dos::MountDrive('C', dos::MakeHostDrive(root));

    const auto start = std::chrono::steady_clock::now();
    qv::ClearList(qv::Side::Source);
    qv::ScanDirectories("C:", qv::Side::Source, qv::WriteScanLine);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;

    std::printf("dirs=%d ms=%.2f\n", qv::SourceNext - 1, took.count());
    dos::ResetDisk();
    dos::StopConsole();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "generate") {
        return Generate(args[1], static_cast<unsigned>(std::stoul(args[2])),
                        static_cast<unsigned>(std::stoul(args[3])));
    }
    if (args.size() == 2 && args[0] == "scan") return Scan(args[1]);
    return Usage();
}
