// The program's process tree as /proc shows it: this process and every descendant (the Qt
// WebEngine helper processes), with each one's kind and memory.
#pragma once

#include <string>
#include <vector>

namespace lc::bench {

struct ProcessMemory {
    int pid = 0;
    int parent = 0;
    std::string type;    // Chromium's --type= (renderer, gpu-process, utility, zygote); "" for this one
    long rssKb = 0;      // VmRSS
    long pssKb = 0;      // resident pages, each shared page split among the processes that map it
    long anonKb = 0;     // RssAnon: the resident part that maps no file, which no other program sways
    long privateKb = 0;  // Uss: the resident pages no other process maps, which it alone costs
};

// How much of each process is read. Pss and Uss walk the process's page tables under its memory
// lock, which costs a sampler a good part of a core and holds up the process meanwhile; VmRSS and
// RssAnon are counters the kernel keeps.
enum class Reading { ResidentOnly, Full };

// This process first, then its descendants; processes that end while being read are left out.
// ResidentOnly leaves pssKb and privateKb at 0.
std::vector<ProcessMemory> processTree(Reading reading = Reading::Full);

}  // namespace lc::bench
