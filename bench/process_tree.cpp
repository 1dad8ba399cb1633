#include "process_tree.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

namespace lc::bench {
namespace {

std::string procFile(int pid, const char* name) {
    return "/proc/" + std::to_string(pid) + "/" + name;
}

// Parent of every process, from /proc/<pid>/stat.
std::multimap<int, int> childrenByParent() {
    std::multimap<int, int> children;
    DIR* proc = ::opendir("/proc");
    if (!proc) return children;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0) continue;
        std::ifstream stat(procFile(static_cast<int>(pid), "stat"));
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...; comm may hold spaces and parentheses.
        const std::size_t afterComm = line.rfind(')');
        char state = 0;
        int parent = 0;
        if (afterComm != std::string::npos &&
            std::sscanf(line.c_str() + afterComm + 1, " %c %d", &state, &parent) == 2)
            children.emplace(parent, static_cast<int>(pid));
    }
    ::closedir(proc);
    return children;
}

// The fields named by keys, in kB, from one read of the file (each read of smaps_rollup walks the
// page tables again); -1 for a field it lacks.
std::vector<long> fieldsKb(const std::string& path, const std::vector<std::string>& keys) {
    std::vector<long> values(keys.size(), -1);
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (line.rfind(keys[i], 0) == 0) values[i] = std::atol(line.c_str() + keys[i].size());
    return values;
}

bool allRead(const std::vector<long>& values) {
    for (const long value : values)
        if (value < 0) return false;
    return true;
}

std::string chromiumType(int pid) {
    std::ifstream file(procFile(pid, "cmdline"));
    std::string type, subType;
    for (std::string argument; std::getline(file, argument, '\0');) {
        if (argument.rfind("--type=", 0) == 0) type = argument.substr(7);
        if (argument.rfind("--utility-sub-type=", 0) == 0) subType = argument.substr(19);
    }
    return subType.empty() ? type : type + " (" + subType + ")";
}

}  // namespace

std::vector<ProcessMemory> processTree(Reading reading) {
    const std::multimap<int, int> children = childrenByParent();
    std::vector<std::pair<int, int>> pids{{static_cast<int>(::getpid()), static_cast<int>(::getppid())}};
    for (std::size_t i = 0; i < pids.size(); ++i) {
        const auto [first, last] = children.equal_range(pids[i].first);
        for (auto child = first; child != last; ++child) pids.emplace_back(child->second, pids[i].first);
    }
    std::vector<ProcessMemory> tree;
    for (const auto& [pid, parent] : pids) {
        const std::vector<long> status = fieldsKb(procFile(pid, "status"), {"VmRSS:", "RssAnon:"});
        std::vector<long> rollup{0, 0, 0};
        if (reading == Reading::Full)
            rollup = fieldsKb(procFile(pid, "smaps_rollup"), {"Pss:", "Private_Clean:", "Private_Dirty:"});
        if (!allRead(status) || !allRead(rollup)) continue;
        tree.push_back({pid, parent, pid == pids.front().first ? std::string() : chromiumType(pid), status[0],
                        rollup[0], status[1], rollup[1] + rollup[2]});
    }
    return tree;
}

}  // namespace lc::bench
