/*
 * Passes the command line to OrvantoEntry and returns its exit status.
 */
#include "OrvantoMain.h"

int main(int argc, char** argv)
{
    return OrvantoEntry(argc, argv);
}
