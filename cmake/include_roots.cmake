# Per-library include roots. Each library exposes its own folder and nothing
# else: BRAKMAR_INCLUDE_ROOTS/<folder> holds one entry, <folder>, a link to
# the source folder. So "model/x.h" resolves only for targets that link the
# model library, and no subsystem reaches another's headers by accident.
# Same-folder headers are still included by their bare names.
#
#   brakmar_include_root(<folder> <out-var>)   makes the root, names it in <out-var>
#   brakmar_expose(<target> <scope> <folder>)  adds that root to a target

function(brakmar_include_root folder out)
  set(root ${BRAKMAR_INCLUDE_ROOTS}/${folder})
  set(link ${root}/${folder})
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} target)
    if(NOT target STREQUAL "${BRAKMAR_SOURCE_ROOT}/${folder}")
      file(REMOVE ${link})  # a build folder copied or moved from another tree
    endif()
  endif()
  if(NOT IS_SYMLINK ${link} AND NOT EXISTS ${link})
    file(MAKE_DIRECTORY ${root})
    # A copy only where links cannot be made; it then needs a fresh configure.
    file(CREATE_LINK ${BRAKMAR_SOURCE_ROOT}/${folder} ${link} SYMBOLIC COPY_ON_ERROR)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

function(brakmar_expose target scope folder)
  brakmar_include_root(${folder} root)
  target_include_directories(${target} ${scope} ${root})
endfunction()
