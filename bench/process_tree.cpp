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

long fieldKb(const std::string& path, const std::string& key) {
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return -1;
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

std::vector<ProcessMemory> processTree() {
    const std::multimap<int, int> children = childrenByParent();
    std::vector<std::pair<int, int>> pids{{static_cast<int>(::getpid()), static_cast<int>(::getppid())}};
    for (std::size_t i = 0; i < pids.size(); ++i) {
        const auto [first, last] = children.equal_range(pids[i].first);
        for (auto child = first; child != last; ++child) pids.emplace_back(child->second, pids[i].first);
    }
    std::vector<ProcessMemory> tree;
    for (const auto& [pid, parent] : pids) {
        const std::string status = procFile(pid, "status");
        const long rss = fieldKb(status, "VmRSS:");
        const long anon = fieldKb(status, "RssAnon:");
        const std::string rollup = procFile(pid, "smaps_rollup");
        const long pss = fieldKb(rollup, "Pss:");
        const long privateClean = fieldKb(rollup, "Private_Clean:");
        const long privateDirty = fieldKb(rollup, "Private_Dirty:");
        if (rss < 0 || anon < 0 || pss < 0 || privateClean < 0 || privateDirty < 0) continue;
        tree.push_back({pid, parent, pid == pids.front().first ? std::string() : chromiumType(pid), rss, pss,
                        anon, privateClean + privateDirty});
    }
    return tree;
}

}  // namespace lc::bench
