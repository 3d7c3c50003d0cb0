// Links the library into a program of another project: the public header
// is found through omniremap::omniremap alone, and a code looked up in the
// table comes back.
#include <omniremap/omniremap.h>

#include <cstdio>
#include <cstring>

int main()
{
    omniremap::MapKind kind{};
    if (!omniremap::kind_from_code("CV", kind) || kind != omniremap::MapKind::cv ||
        std::strcmp(omniremap::code_of(kind), "cv") != 0) {
        std::printf("the map-kind table did not give cv back\n");
        return 1;
    }
    std::printf("omniremap %s linked by a parent project\n", omniremap::version());
    return 0;
}
