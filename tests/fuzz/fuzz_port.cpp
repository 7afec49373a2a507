// The link library refers to the real port operations; the fuzz targets
// replace them with fakes through Link_Port_Open/Link_Port_Close, so reaching
// one of these means a target forgot to, and would have opened a real port.
#include "Comm_Port/comm.h"

#include <cstdio>
#include <cstdlib>

int32_t Comm_Open(const char *port_name)
{
    std::fprintf(stderr, "fuzz: real Comm_Open(%s) reached\n", port_name);
    std::abort();
}

void Comm_Close()
{
    std::fprintf(stderr, "fuzz: real Comm_Close reached\n");
    std::abort();
}
