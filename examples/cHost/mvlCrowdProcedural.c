/* A renderer procedural's use of the library, in plain C through mvlCoreC.h only: load the
   characters, add the crowd's entities, compute, and hand each entity's meshes, geometry file and
   shader values to the renderer (here: print them).
     mvlCrowdProcedural CHARACTER... */
#include "mvlCore/mvlCoreC.h"

#include <stdio.h>

#define ENTITIES_PER_CHARACTER 200
#define SHOWN 3

static void forward(const char* text, void* userData)
{
    (void)userData;
    fputs(text, stderr);
}

int main(int argc, char** argv)
{
    int status = 0;
    int character[16];
    int characters = 0;
    int entities = 0;
    int i;
    int e;
    mvlAssetRepartitionHolder* holder;

    if (argc < 2 || argc > 17)
    {
        fprintf(stderr, "usage: %s CHARACTER...\n", argv[0]);
        return 2;
    }
    mvlUseCoreDefaultAllocator();
    mvlInitCore();
    mvlSetLogCallback(forward, NULL);
    mvlSetLogVerbosity(mvlLogModuleCore, mvlLogSeverityError);

    holder = mvlCreateAssetRepartitionHolder();
    for (i = 1; i < argc; ++i)
    {
        int c = mvlLoadCharacterFile(holder, argv[i]);
        if (c < 0)
        {
            fprintf(stderr, "cannot load %s\n", argv[i]);
            status = 1;
            continue;
        }
        character[characters++] = c;
    }
    mvlSetAssetRepartitionSeed(holder, 2016);
    /* Every rendering type of every character in turn, as a simulation might list them. */
    for (i = 0; i < characters * ENTITIES_PER_CHARACTER; ++i)
    {
        int c = character[i % characters];
        int types = mvlGetRenderingTypeCount(holder, c);
        int type = types > 0 ? (i / characters) % types : -1;
        if (mvlAddRenderInfo(holder, c, type) != entities++)
            status = 1;
    }
    mvlComputeAssetRepartition(holder);

    for (e = 0; e < entities; ++e)
    {
        int meshes = mvlGetMeshAssetCountForEntity(holder, e);
        const char* geometry = mvlGetGeometryFileForRenderInfo(holder, e);
        if (meshes == 0 || geometry == NULL)
            status = 1;
        if (e >= SHOWN)
            continue;
        printf("entity %d: %s\n", e, geometry);
        for (i = 0; i < meshes; ++i)
            printf("  mesh %s\n", mvlGetMeshNameInMeshAssetForEntity(holder, e, i));
        {
            float value;
            if (mvlGetShaderDataAttribute(holder, e, "hueShift", &value))
                printf("  hueShift %g\n", value);
        }
    }
    /* Indices out of range answer null or 0, never a crash. */
    if (mvlGetMeshNameInMeshAssetForEntity(holder, entities, 0) != NULL ||
        mvlGetRenderingTypeName(holder, 0, mvlGetRenderingTypeCount(holder, 0)) != NULL)
        status = 1;
    printf("%d entities, %s\n", entities, status == 0 ? "all served" : "PROBLEMS");

    mvlDestroyAssetRepartitionHolder(holder);
    mvlFinishCore();
    return status;
}
