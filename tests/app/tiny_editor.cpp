// A stand-in for an image editor's program: the tests register it where an
// editor registers its program, and the installer reads its header to learn
// which machine type the editor runs as. It does nothing when run.
int main()
{
    return 0;
}
