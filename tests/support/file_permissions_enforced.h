// Makes file permissions hold for this thread even when it runs as root (as the tests do), for the
// life of the object: the thread gives up the capabilities that let root pass them by.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lc::testing {

class FilePermissionsEnforced {
public:
    FilePermissionsEnforced() {
        syscall(SYS_capget, &header_, previous_);
        __user_cap_data_struct reduced[2] = {previous_[0], previous_[1]};
        reduced[0].effective &= ~kOverrides;
        syscall(SYS_capset, &header_, reduced);
    }
    ~FilePermissionsEnforced() { syscall(SYS_capset, &header_, previous_); }
    FilePermissionsEnforced(const FilePermissionsEnforced&) = delete;
    FilePermissionsEnforced& operator=(const FilePermissionsEnforced&) = delete;

private:
    static constexpr unsigned kOverrides =
        (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct previous_[2]{};
};

}  // namespace lc::testing
