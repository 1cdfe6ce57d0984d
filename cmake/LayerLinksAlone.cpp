// The program a layer's library is linked into alone (cmake/Layers.cmake):
// every object of the library is kept, so each name any of them needs must
// come from the library itself or the layers below it. It is never run.
int main()
{
    return 0;
}
