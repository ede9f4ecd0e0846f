/*
 * Passes the command line to SendFaxEntry and returns its exit status.
 */
#include "SendFaxMain.h"

int main(int argc, char** argv)
{
    return SendFaxEntry(argc, argv);
}
