"""Run under mpirun: reads each mesh with dolfinx (an XDMF file through dolfinx.io.XDMFFile, or
any file through meshprobe.dolfinx.read) and prints, on rank 0, one JSON line per mesh: the
coordinate degree, and per material and per border the tags that the ranks own and the volume
(area) that assemble_scalar gives summed over the ranks.

    mpirun -n 4 /usr/bin/python3 dolfinx_sums.py xdmf|meshprobe PACKAGE_DIR MESH...
    mpirun -n 2 /usr/bin/python3 dolfinx_sums.py failure PACKAGE_DIR PATH
    mpirun -n 4 /usr/bin/python3 dolfinx_sums.py rewrite PACKAGE_DIR MESH OUT.xdmf

`failure` reads a PATH that cannot be read with meshprobe.dolfinx.read and prints, on rank 0, the
type of the exception that each rank got (or null where none came). `rewrite` reads MESH with
meshprobe.dolfinx.read and writes it with dolfinx's own XDMFFile (write_mesh, write_meshtags),
for our reader to read back."""
import json
import logging
import sys

from mpi4py import MPI

import numpy as np
import ufl
from dolfinx import fem, io

logging.getLogger().setLevel(logging.WARNING)  # FFCx's compiler lines


def read_xdmf(comm, path):
    with io.XDMFFile(comm, path, "r") as xdmf:
        mesh = xdmf.read_mesh(name="mesh")
        cell_tags = xdmf.read_meshtags(mesh, name="materials")
        mesh.topology.create_connectivity(2, 3)
        facet_tags = xdmf.read_meshtags(mesh, name="borders")
    return mesh, cell_tags, facet_tags


def read_meshprobe(comm, path):
    import meshprobe.dolfinx

    return meshprobe.dolfinx.read(comm, path)


def all_ids(comm, tags):
    return sorted({int(v) for values in comm.allgather(tags.values) for v in values})


def owned_counts(comm, tags, owned):
    local = {}
    for index, value in zip(tags.indices, tags.values):
        if index < owned:
            local[int(value)] = local.get(int(value), 0) + 1
    total = {}
    for counts in comm.allgather(local):
        for tag, count in counts.items():
            total[tag] = total.get(tag, 0) + count
    return total


def sums(comm, mesh, ids, integrand):
    """assemble_scalar of 1 over measure(subdomain_id=i) for each id i, from one compiled form:
    a constant per id, 1 for the id being summed and 0 for the others."""
    weights = [fem.Constant(mesh, np.float64(0.0)) for _ in ids]
    form = fem.form(sum(integrand(weight, i) for weight, i in zip(weights, ids)))
    result = {}
    for k, i in enumerate(ids):
        for j, weight in enumerate(weights):
            weight.value = 1.0 if j == k else 0.0
        result[i] = comm.allreduce(fem.assemble_scalar(form), op=MPI.SUM)
    return result


def report(comm, path, via):
    mesh, cell_tags, facet_tags = via(comm, path)
    tdim = mesh.topology.dim
    mesh.topology.create_connectivity(tdim - 1, tdim)
    dx = ufl.Measure("dx", domain=mesh, subdomain_data=cell_tags)
    ds = ufl.Measure("ds", domain=mesh, subdomain_data=facet_tags)
    dS = ufl.Measure("dS", domain=mesh, subdomain_data=facet_tags)
    materials, borders = all_ids(comm, cell_tags), all_ids(comm, facet_tags)
    volumes = sums(comm, mesh, materials, lambda w, i: w * dx(i)) if materials else {}
    # A border may lie inside the mesh (a face between two materials): ds sees only the outer
    # facets, dS the inner ones, once each from their '+' side.
    areas = sums(comm, mesh, borders, lambda w, i: w * ds(i) + w("+") * dS(i)) if borders else {}
    cells = owned_counts(comm, cell_tags, mesh.topology.index_map(tdim).size_local)
    facets = owned_counts(comm, facet_tags, mesh.topology.index_map(tdim - 1).size_local)
    return {
        "path": path,
        "ranks": comm.size,
        "degree": mesh.geometry.cmap.degree,
        "materials": {str(i): [cells.get(i, 0), volumes[i]] for i in materials},
        "borders": {str(i): [facets.get(i, 0), areas[i]] for i in borders},
    }


def failure(comm, path):
    try:
        read_meshprobe(comm, path)
        raised = None
    except Exception as error:
        raised = type(error).__name__
    return {"raised": comm.gather(raised, root=0)}


def main():
    sys.path.insert(0, sys.argv[2])
    comm = MPI.COMM_WORLD
    if sys.argv[1] == "rewrite":
        mesh, cell_tags, facet_tags = read_meshprobe(comm, sys.argv[3])
        with io.XDMFFile(comm, sys.argv[4], "w") as xdmf:
            xdmf.write_mesh(mesh)
            xdmf.write_meshtags(cell_tags)
            xdmf.write_meshtags(facet_tags)
        return
    if sys.argv[1] == "failure":
        result = failure(comm, sys.argv[3])
        if comm.rank == 0:
            print(json.dumps(result), flush=True)
        return
    via = {"xdmf": read_xdmf, "meshprobe": read_meshprobe}[sys.argv[1]]
    for path in sys.argv[3:]:
        result = report(comm, path, via)
        if comm.rank == 0:
            print(json.dumps(result), flush=True)


main()
