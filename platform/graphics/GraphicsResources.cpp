/*
 * Locates the resource folder through the module that contains this very function, then picks the
 * interface font from there or from a path fixed at build time.
 */
#include "GraphicsResources.h"

#include <sys/stat.h>

#include "IPlugPaths.h"

std::string BundleResourcePath()
{
    WDL_String module, resources;
    if (!ModulePath(module, reinterpret_cast<const void*>(&BundleResourcePath)) ||
        !BundleResourcesFromModuleFile(resources, module.Get()))
        return "";
    return resources.Get();
}

const char* InterfaceFontPath()
{
    // Looked up once, on the first call; the static string keeps the returned pointer valid.
    static const std::string path = [] {
        const std::string bundled = BundleResourcePath() + "Roboto-Regular.ttf";
        struct stat info {};
        if (!bundled.empty() && stat(bundled.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return bundled;
        return std::string(KESTREL_INTERFACE_FONT);
    }();
    return path.c_str();
}
