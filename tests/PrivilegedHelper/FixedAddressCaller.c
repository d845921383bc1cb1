// Built not position-independent, so that the loader maps it low, as a program built at a fixed
// address is: connects to the helper on the socket its argument names as a caller that denies
// inspection, and once accepted sends standard input and writes to standard output what the
// helper sent, its accept byte first. Exits 0 once the helper has closed the connection.
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

static int copy(int from, int to) {
    char buffer[4096];
    for (;;) {
        ssize_t got = read(from, buffer, sizeof buffer);
        if (got == 0) return 0;
        if (got < 0) return -1;
        for (ssize_t sent = 0; sent < got;) {
            ssize_t wrote = write(to, buffer + sent, (size_t)(got - sent));
            if (wrote <= 0) return -1;
            sent += wrote;
        }
    }
}

int main(int argc, char** argv) {
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (argc != 2 || strlen(argv[1]) >= sizeof address.sun_path) return 2;
    strcpy(address.sun_path, argv[1]);
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return 3;
    int helper = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (helper < 0 || connect(helper, (struct sockaddr*)&address, sizeof address) != 0) return 4;
    char accepted = 0;
    if (read(helper, &accepted, 1) != 1 || write(STDOUT_FILENO, &accepted, 1) != 1) return 5;
    if (copy(STDIN_FILENO, helper) != 0 || shutdown(helper, SHUT_WR) != 0) return 6;
    return copy(helper, STDOUT_FILENO) == 0 ? 0 : 7;
}
