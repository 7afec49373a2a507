/*
 * Passes the command line to Program_Entry and returns its status unchanged.
 */
#include "window/program.h"

int main(int argc, char **argv)
{
    return Program_Entry(argc, argv);
}
