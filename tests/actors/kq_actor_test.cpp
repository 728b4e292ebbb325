#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_field.h"
#include "kq_model.h"
#include "kq_skin.h"

namespace {

int released = 0;
void countrelease(void *)
{
    released++;
}

// A level record holding two models, the second with a skin.
class kq_actortest : public ::testing::Test {
protected:
    void SetUp() override
    {
        models[0] = kq_model_new();
        kq_model_setname(models[0], "door");
        models[1] = kq_model_new();
        kq_model_setname(models[1], "guard");
        models[1]->skin = kq_skin_new();
        level.nbmodel = 2;
        level.model = models;
    }
    void TearDown() override
    {
        for (kq_tmodel *m : models)
            kq_model_free(m, nullptr);
    }
    kq_tmodel *models[2] = {};
    kq_tbase level = {};
};

TEST_F(kq_actortest, a_new_actor_is_zeroed)
{
    kq_tactor *a = kq_actor_new();
    const kq_tactor zero = {};
    EXPECT_EQ(std::memcmp(a, &zero, sizeof zero), 0);
    EXPECT_EQ(kq_actor_getname(a), a->name);
    EXPECT_EQ(kq_actor_free(a), -1);
}

TEST_F(kq_actortest, setmodelindex_binds_only_an_index_of_the_level)
{
    kq_tactor *a = kq_actor_new();
    kq_actor_setmodelindex(&level, a, 1);
    EXPECT_EQ(kq_actor_getmodelindex(a), 1);
    EXPECT_EQ(kq_actor_getmodel(a), models[1]);
    EXPECT_STREQ(kq_actor_getmodelname(&level, a), "guard");
    EXPECT_EQ(kq_actor_getskin(a), models[1]->skin);
    for (int bad : {-1, 2, 0x7fffffff, -2147483647 - 1}) {
        kq_actor_setmodelindex(&level, a, bad);
        EXPECT_EQ(kq_actor_getmodelindex(a), 1) << bad;
        EXPECT_EQ(kq_actor_getmodel(a), models[1]) << bad;
    }
    kq_actor_setmodelindex(nullptr, a, 0);
    EXPECT_EQ(kq_actor_getmodelindex(a), 1);
    kq_actor_setmodelindex(&level, a, 0);
    EXPECT_EQ(kq_actor_getmodel(a), models[0]);
    EXPECT_STREQ(kq_actor_getmodelname(&level, a), "door");
    EXPECT_EQ(kq_actor_getskin(a), nullptr);
    // An index that names no model of the level gives no name.
    a->modelindex = 5;
    EXPECT_EQ(kq_actor_getmodelname(&level, a), nullptr);
    a->modelindex = -1;
    EXPECT_EQ(kq_actor_getmodelname(&level, a), nullptr);
    EXPECT_EQ(kq_actor_getmodelname(nullptr, a), nullptr);
    EXPECT_EQ(kq_actor_getmodelname(&level, nullptr), nullptr);
    kq_actor_setmodelindex(&level, nullptr, 0);
    kq_actor_free(a);
}

TEST_F(kq_actortest, the_last_release_tells_the_owner_and_frees_the_sheet)
{
    released = 0;
    kq_tactor *a = kq_actor_new();
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "life", "10", "");
    kq_actor_setfield(a, f);
    EXPECT_EQ(kq_actor_getfield(a), f);
    EXPECT_EQ(kq_actor_setparentclass(a, a, countrelease), a);
    EXPECT_EQ(kq_actor_getparentclass(a), a);
    EXPECT_EQ(kq_actor_addref(a), a);
    EXPECT_EQ(kq_actor_getref(a), 1);
    EXPECT_EQ(kq_actor_free(a), 0);
    EXPECT_EQ(released, 0);
    EXPECT_STREQ(kq_field_getnamedkeyvalue(kq_actor_getfield(a), "life"), "10");
    EXPECT_EQ(kq_actor_free(a), -1);
    EXPECT_EQ(released, 1);
}

TEST_F(kq_actortest, names_positions_and_angles)
{
    kq_tactor *a = kq_actor_new();
    kq_actor_setname(a, std::string(600, 'a').c_str());
    EXPECT_EQ(std::string(kq_actor_getname(a)), std::string(511, 'a'));
    kq_actor_setclassname(a, "guard_class");
    EXPECT_STREQ(kq_actor_getclassname(a), "guard_class");
    EXPECT_EQ(kq_actor_getclassname(a), a->classname);

    kq_actor_setfirstpos(a, 1.0f, -2.0f, 3.5f);
    kq_actor_setpos(a, 4.0f, 5.0f, 6.0f);
    float x, y, z;
    kq_actor_getfirstpos(a, &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({1.0f, -2.0f, 3.5f}));
    kq_actor_getpos(a, &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({4.0f, 5.0f, 6.0f}));
    kq_actor_setfirstpos(a, 7.0f, 8.0f, 9.0f);
    kq_actor_getpos(a, &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({7.0f, 8.0f, 9.0f}));

    kq_actor_setfirstang(a, 100, -200, 9000);
    kq_actor_setang(a, 1, 2, 3);
    int i, j, k;
    kq_actor_getfirstang(a, &i, &j, &k);
    EXPECT_EQ(std::vector<int>({i, j, k}), std::vector<int>({100, -200, 9000}));
    kq_actor_getang(a, &i, &j, &k);
    EXPECT_EQ(std::vector<int>({i, j, k}), std::vector<int>({1, 2, 3}));
    kq_actor_setfirstang(a, 4, 5, 6);
    kq_actor_getang(a, &i, &j, &k);
    EXPECT_EQ(std::vector<int>({i, j, k}), std::vector<int>({4, 5, 6}));
    EXPECT_EQ(a->previouspos[0], 0.0f);
    kq_actor_free(a);
}

TEST_F(kq_actortest, a_null_actor_answers_zero_and_the_getters_write_zeros)
{
    EXPECT_EQ(kq_actor_free(nullptr), 0);
    EXPECT_EQ(kq_actor_addref(nullptr), nullptr);
    EXPECT_EQ(kq_actor_getref(nullptr), 0);
    EXPECT_EQ(kq_actor_getparentclass(nullptr), nullptr);
    EXPECT_EQ(kq_actor_setparentclass(nullptr, &released, countrelease), nullptr);
    EXPECT_EQ(kq_actor_getname(nullptr), nullptr);
    EXPECT_EQ(kq_actor_getclassname(nullptr), nullptr);
    EXPECT_EQ(kq_actor_getfield(nullptr), nullptr);
    EXPECT_EQ(kq_actor_getmodelindex(nullptr), 0);
    EXPECT_EQ(kq_actor_getmodel(nullptr), nullptr);
    EXPECT_EQ(kq_actor_getskin(nullptr), nullptr);
    kq_actor_setname(nullptr, "x");
    kq_actor_setclassname(nullptr, "x");
    kq_actor_setfield(nullptr, nullptr);
    kq_actor_setfirstpos(nullptr, 1, 2, 3);
    kq_actor_setpos(nullptr, 1, 2, 3);
    kq_actor_setfirstang(nullptr, 1, 2, 3);
    kq_actor_setang(nullptr, 1, 2, 3);
    using getf = void (*)(kq_tactor *, float *, float *, float *);
    for (getf get : {getf(kq_actor_getfirstpos), getf(kq_actor_getpos)}) {
        float v[3] = {5, 5, 5};
        get(nullptr, &v[0], &v[1], &v[2]);
        EXPECT_EQ(std::vector<float>(v, v + 3), std::vector<float>({0, 0, 0}));
    }
    using geti = void (*)(kq_tactor *, int *, int *, int *);
    for (geti get : {geti(kq_actor_getfirstang), geti(kq_actor_getang)}) {
        int v[3] = {5, 5, 5};
        get(nullptr, &v[0], &v[1], &v[2]);
        EXPECT_EQ(std::vector<int>(v, v + 3), std::vector<int>({0, 0, 0}));
    }
}

} // namespace
