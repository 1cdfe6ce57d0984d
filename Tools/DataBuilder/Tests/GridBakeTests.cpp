// Grid builders baked by the tool: the committed ground's meshes and
// colliders are objects of its level, under the level's one hidden root.

#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/PersistentManager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
TEST(GridBake, TheCommittedGroundIsWrittenIntoItsLevelUnderOneHiddenRoot)
{
    EnsureDataBuilderTestEngine();
    ScratchFolder data;
    BuildMessages messages;
    ASSERT_TRUE(BuildCommittedContent(data, messages)) << (messages.errors.empty() ? "" : messages.errors[0]);

    DataFolderReader reader(data.Path(), 2);
    std::map<int, Object*> level = reader.LoadAll("mainData");
    std::map<std::string, int> named;
    std::map<std::string, Transform*> parentOf;
    size_t meshes = 0, emptyMeshes = 0;
    for (const auto& [localID, object] : level)
    {
        // Script components load only with the game's assemblies.
        if (object == nullptr || reader.Manager().GetClassIDOfLocalID("mainData", localID) == MonoBehaviour::GetClassIDStatic())
            continue;
        if (Mesh* mesh = dynamic_cast<Mesh*>(object))
        {
            ++meshes;
            emptyMeshes += mesh->GetVertexCount() == 0 ? 1 : 0;
        }
        auto* gameObject = dynamic_cast<Quarn::GameObject*>(object);
        if (gameObject == nullptr)
            continue;
        ++named[gameObject->GetName()];
        if (Transform* transform = gameObject->QueryComponent<Transform>(); transform != nullptr && transform->GetParent() != nullptr)
            parentOf[gameObject->GetName()] = transform->GetParent();
    }
    EXPECT_EQ(1, named["Generated"]);
    // Two layers, each with its container and collider root.
    EXPECT_EQ(2, named["Grid Container"]);
    EXPECT_EQ(2, named["Grid Colliders"]);
    EXPECT_LT(10, named["Grid Collider"]);
    ASSERT_NE(nullptr, parentOf["Grid Container"]);
    EXPECT_STREQ("Generated", parentOf["Grid Container"]->GetGameObject().GetName());
    EXPECT_LT(2u, meshes);
    EXPECT_EQ(0u, emptyMeshes);
}
} // namespace
