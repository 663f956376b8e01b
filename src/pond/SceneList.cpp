#include "pond/SceneList.h"

#include "Engine/util/ResourceText.h"

#include <OgreException.h>

SceneRows ReadSceneRows(const std::string& name)
{
    // A set of characters: a run of them is one separator.
    return LoadTokensFromFile(name, "[\t ]+", 4);
}

std::size_t SceneRowIndex(int index, std::size_t rowCount)
{
    if (rowCount == 0)
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "pond_scenes.txt has no scene rows", "CMirelPond::SelectScene");
    return static_cast<std::size_t>(static_cast<unsigned>(index)) % rowCount;
}
