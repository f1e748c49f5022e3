/*
 * Pairs each editor setup step with its undoing; the caller owns the graphics context, the
 * delegate gets a raw pointer.
 */
#include "EditorLifecycle.h"

#include "IPlugEditorDelegate.h"

std::unique_ptr<IGraphics> OpenEditor(IEditorDelegate& plug, const std::function<bool(IGraphics&)>& makeWindow,
                                      const char* resourcePath)
{
    std::unique_ptr<IGraphics> graphics(plug.mMakeGraphicsFunc ? plug.mMakeGraphicsFunc() : nullptr);
    if (!graphics) return nullptr;
    if (resourcePath) graphics->SetResourcePath(resourcePath);
    plug.AttachUI(graphics.get());
    if (plug.mLayoutFunc) plug.mLayoutFunc(graphics.get());
    // OnUIOpen has not run, so only AttachUI is undone, before returning destroys the context.
    if (!makeWindow(*graphics)) {
        plug.DetachUI();
        return nullptr;
    }
    plug.OnUIOpen();
    return graphics;
}

void CloseEditor(IEditorDelegate& plug, std::unique_ptr<IGraphics>& graphics, const std::function<void()>& closeWindow)
{
    // The reset below nulls the pointer, so a second close stops here.
    if (!graphics) return;
    plug.OnUIClose();
    plug.DetachUI();
    if (closeWindow) closeWindow();
    graphics.reset();
}
