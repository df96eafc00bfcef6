#!/usr/bin/env python3
"""Writes a document whose control-flow view nests element groups in one
chain: ELEMENTGROUP0 holds ELEMENTGROUP1, which holds ELEMENTGROUP2, ... (N
groups, default 100,000), the last one holding a box. Moving or ungrouping
the outer group once recursed per level and overflowed the stack.

    group_chain.py out.qvl [N]
"""
import sys

n = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
groups = ''.join(
    '<ELEMENTGROUP OID="ELEMENTGROUP%d" X="0" Y="0" DX="1" DY="1" GROUPMEMBERS="%s"/>'
    % (i, 'ELEMENTGROUP%d' % (i + 1) if i + 1 < n else 'RBOX1') for i in range(n))
doc = ('<ZQR VER="1.0" MAXID="9"><PROCS><PROC OID="PROC1" NAME="P"><VIEWS><VIEW OID="VIEW1" NAME="ControlFlow">'
       '<BOXES><RBOX OID="RBOX1" TYPE="0" X="0" Y="0" DX="2" DY="1"/></BOXES><ARROWS/>'
       '<ELEMENTGROUPS>%s</ELEMENTGROUPS></VIEW></VIEWS></PROC></PROCS><PROGRAMS/><RESOURCES/></ZQR>' % groups)
with open(sys.argv[1], 'w') as f:
    f.write(doc)
