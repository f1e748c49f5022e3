#include "GraphicsResources.h"

#include <sys/stat.h>

#include "IPlugPaths.h"

std::string BundleResourcePath()
{
    // Contents/x86_64-linux/Module.so gives Contents/Resources/.
    WDL_String module;
    if (!ModulePath(module, reinterpret_cast<const void*>(&BundleResourcePath))) return "";
    std::string path = module.Get();
    for (int up = 0; up < 2; ++up) {
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos) return "";
        path.resize(slash);
    }
    return path + "/Resources/";
}

const char* InterfaceFontPath()
{
    static const std::string path = [] {
        const std::string bundled = BundleResourcePath() + "Roboto-Regular.ttf";
        struct stat info {};
        if (!bundled.empty() && stat(bundled.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return bundled;
        return std::string(KESTREL_INTERFACE_FONT);
    }();
    return path.c_str();
}
