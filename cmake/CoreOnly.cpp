// Linked whole with the layers that need no widgets; it runs nothing.
int main()
{
    return 0;
}
