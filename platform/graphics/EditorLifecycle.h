#pragma once
// The one order in which an editor opens and closes, for the VST 3 view and for the programs
// that show the editor without a host (the offscreen renderer, tests): the plug-in's graphics
// context from its factory, the resources, the layout, the window, the plug-in told.

#include <functional>
#include <memory>

#include "IGraphics.h"

class IEditorDelegate;

// Makes the delegate's graphics context, points it at resourcePath when one is given (else
// the images and fonts of the bundle holding this code), runs the layout, then makeWindow,
// which shows the context and installs itself as its platform (false when it cannot), and
// last tells the plug-in. Null, with nothing left attached, when a step fails.
std::unique_ptr<IGraphics> OpenEditor(IEditorDelegate& plug, const std::function<bool(IGraphics&)>& makeWindow,
                                      const char* resourcePath = nullptr);
// Tells the plug-in (which lets go of its controls), lets closeWindow take the window away,
// and destroys the graphics context with every control. Nothing when none is open.
void CloseEditor(IEditorDelegate& plug, std::unique_ptr<IGraphics>& graphics, const std::function<void()>& closeWindow);
