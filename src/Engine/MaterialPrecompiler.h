// The first draw of a material compiles and links its shaders, and a software
// renderer then generates the machine code for them: about a second for the
// pond on llvmpipe. Drawing every pass once while the splash still shows moves
// that wait out of the first frame.
#pragma once

#include <OgrePrerequisites.h>

// Draws every pass of every object in the scene (in view or not) once into a
// few pixels of the target, through the camera, without showing anything: the
// target keeps its formats and antialiasing, which the generated code depends
// on. Main thread, after the scene and its viewports exist.
void PrecompileMaterials(Ogre::SceneManager* pSceneManager, Ogre::Camera* pCamera, Ogre::RenderTarget* pTarget);
