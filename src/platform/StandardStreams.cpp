/*
 * Reopens each closed standard descriptor on /dev/null or, failing that, the root folder.
 */
#include "StandardStreams.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

void openClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) opened = open("/", O_RDONLY | O_DIRECTORY);
    // open takes the lowest free number, so it may land on fd itself.
    if (opened < 0 || opened == fd) continue;
    dup2(opened, fd);
    close(opened);
  }
}

}  // namespace platform
