#pragma once
// A small panel of the graphics layer's stock controls with images made in memory: shows the
// layer without any artwork.

#include "IGraphics.h"
#include "IPlugEditorDelegate.h"

inline constexpr int kTestLayoutWidth = 480;
inline constexpr int kTestLayoutHeight = 300;

// Three parameters for the layout's controls: a level, a five-step choice, a switch.
class TestLayoutDelegate : public IEditorDelegate {
public:
    TestLayoutDelegate();
};

void BuildTestLayout(IGraphics& g);
