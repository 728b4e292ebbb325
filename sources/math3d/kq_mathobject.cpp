// The math objects of scripts: creation, release and copy of the ten
// record kinds, and the transform's members.

#include "kq_dsp.h"
#include "kq_math.h"
#include "kq_mem.h"

namespace {

// Passed along with a line number in each allocation and release made here, so those calls carry
// this tag instead of a file path.
constexpr char kq_mathobject_source[] = "kq_math";

// Works for a record type T by taking its size as the byte count and casting the returned memory.
// No constructor runs, so a new record holds just what the allocator leaves in it. The line comes
// in as a parameter because __LINE__ written here would give the same number for all kinds.
template <typename T> T *kq_mathobject_new(int line)
{
    return static_cast<T *>(kq_mem_clearallocdebug(static_cast<int>(sizeof(T)), kq_mathobject_source, line));
}

// Counterpart of kq_mathobject_new: memory obtained there has to come back through the same
// allocator. The pointer is handed on without a null test.
template <typename T> void kq_mathobject_free(T *p, int line)
{
    kq_mem_deallocdebug(p, kq_mathobject_source, line);
}

// A script may pass a null second handle, which its thunk does not test.
template <typename T> void kq_mathobject_copy(const T *source, T *destination)
{
    // With either pointer null the destination keeps its old content. The move takes the source
    // first and copies raw bytes, so T must stay trivially copyable.
    if (source != nullptr && destination != nullptr)
        kq_dsp_move(source, destination, static_cast<int>(sizeof(T)));
}

} // namespace

kq_tvector2 *kq_math_vector2new()
{
    return kq_mathobject_new<kq_tvector2>(__LINE__);
}
void kq_math_vector2free(kq_tvector2 *ptr_tvector2)
{
    kq_mathobject_free(ptr_tvector2, __LINE__);
}
// Destination comes first here and in the other vector and transform copies, while the template
// takes the source first, hence the swap.
void kq_math_vector2copy(kq_tvector2 *dst_tvector2, const kq_tvector2 *src_tvector2)
{
    kq_mathobject_copy(src_tvector2, dst_tvector2);
}

kq_tvector3 *kq_math_vector3new()
{
    return kq_mathobject_new<kq_tvector3>(__LINE__);
}
void kq_math_vector3free(kq_tvector3 *ptr_tvector3)
{
    kq_mathobject_free(ptr_tvector3, __LINE__);
}
void kq_math_vector3copy(kq_tvector3 *dst_tvector3, const kq_tvector3 *src_tvector3)
{
    kq_mathobject_copy(src_tvector3, dst_tvector3);
}

kq_tvector4 *kq_math_vector4new()
{
    return kq_mathobject_new<kq_tvector4>(__LINE__);
}
void kq_math_vector4free(kq_tvector4 *ptr_tvector4)
{
    kq_mathobject_free(ptr_tvector4, __LINE__);
}
void kq_math_vector4copy(kq_tvector4 *dst_tvector4, const kq_tvector4 *src_tvector4)
{
    kq_mathobject_copy(src_tvector4, dst_tvector4);
}

kq_tivector2 *kq_math_ivector2new()
{
    return kq_mathobject_new<kq_tivector2>(__LINE__);
}
void kq_math_ivector2free(kq_tivector2 *ptr_tivector2)
{
    kq_mathobject_free(ptr_tivector2, __LINE__);
}
void kq_math_ivector2copy(kq_tivector2 *dst_tivector2, const kq_tivector2 *src_tivector2)
{
    kq_mathobject_copy(src_tivector2, dst_tivector2);
}

kq_tivector3 *kq_math_ivector3new()
{
    return kq_mathobject_new<kq_tivector3>(__LINE__);
}
void kq_math_ivector3free(kq_tivector3 *ptr_tivector3)
{
    kq_mathobject_free(ptr_tivector3, __LINE__);
}
void kq_math_ivector3copy(kq_tivector3 *dst_tivector3, const kq_tivector3 *src_tivector3)
{
    kq_mathobject_copy(src_tivector3, dst_tivector3);
}

kq_tivector4 *kq_math_ivector4new()
{
    return kq_mathobject_new<kq_tivector4>(__LINE__);
}
void kq_math_ivector4free(kq_tivector4 *ptr_tivector4)
{
    kq_mathobject_free(ptr_tivector4, __LINE__);
}
void kq_math_ivector4copy(kq_tivector4 *dst_tivector4, const kq_tivector4 *src_tivector4)
{
    kq_mathobject_copy(src_tivector4, dst_tivector4);
}

kq_tmatrix *kq_math_matrixnew()
{
    return kq_mathobject_new<kq_tmatrix>(__LINE__);
}
void kq_math_matrixfree(kq_tmatrix *ptr_tmatrix)
{
    kq_mathobject_free(ptr_tmatrix, __LINE__);
}
// Source comes first here, as for matrix4 and the quaternion, unlike the vector copies. Swapping
// two non-const pointers by mistake would still compile.
void kq_math_matrixcopy(const kq_tmatrix *ptr_tmatrixsrc, kq_tmatrix *ptr_tmatrixdst)
{
    kq_mathobject_copy(ptr_tmatrixsrc, ptr_tmatrixdst);
}

kq_tmatrix4 *kq_math_matrix4new()
{
    return kq_mathobject_new<kq_tmatrix4>(__LINE__);
}
void kq_math_matrix4free(kq_tmatrix4 *ptr_tmatrix4)
{
    kq_mathobject_free(ptr_tmatrix4, __LINE__);
}
void kq_math_matrix4copy(const kq_tmatrix4 *ptr_tmatrix4src, kq_tmatrix4 *ptr_tmatrix4dst)
{
    kq_mathobject_copy(ptr_tmatrix4src, ptr_tmatrix4dst);
}

kq_tquatern *kq_math_quaternnew()
{
    return kq_mathobject_new<kq_tquatern>(__LINE__);
}
void kq_math_quaternfree(kq_tquatern *ptr_tquatern)
{
    kq_mathobject_free(ptr_tquatern, __LINE__);
}
void kq_math_quaterncopy(const kq_tquatern *src_tquatern, kq_tquatern *dst_tquatern)
{
    kq_mathobject_copy(src_tquatern, dst_tquatern);
}

kq_ttransform *kq_math_transformnew()
{
    return kq_mathobject_new<kq_ttransform>(__LINE__);
}
void kq_math_transformfree(kq_ttransform *ptr_ttransform)
{
    kq_mathobject_free(ptr_ttransform, __LINE__);
}
// One move covers the whole record, position and rotation included.
void kq_math_transformcopy(kq_ttransform *dst_ttransform, const kq_ttransform *src_ttransform)
{
    kq_mathobject_copy(src_ttransform, dst_ttransform);
}

// Returns a pointer into the transform, not a copy: writes through it change the transform, and it
// dies with the transform. It is not an allocation of its own, so it must not go to
// kq_math_vector3free.
kq_tvector3 *kq_math_transformgetvector3(kq_ttransform *ptr_ttransform)
{
    return ptr_ttransform != nullptr ? &ptr_ttransform->position : nullptr;
}
// Same rule as for the position: the matrix belongs to the transform.
kq_tmatrix *kq_math_transformgetmatrix(kq_ttransform *ptr_ttransform)
{
    return ptr_ttransform != nullptr ? &ptr_ttransform->rotation : nullptr;
}
// A null transform yields a null destination, which the copy ignores; a null vector leaves the
// position as it was.
void kq_math_transformsetvector3(kq_ttransform *ptr_ttransform, const kq_tvector3 *ptr_tvector3)
{
    kq_math_vector3copy(kq_math_transformgetvector3(ptr_ttransform), ptr_tvector3);
}
// Null handling matches the vector setter, but the arguments are turned round because
// kq_math_matrixcopy wants the source first.
void kq_math_transformsetmatrix(kq_ttransform *ptr_ttransform, const kq_tmatrix *ptr_tmatrix)
{
    kq_math_matrixcopy(ptr_tmatrix, kq_math_transformgetmatrix(ptr_ttransform));
}
